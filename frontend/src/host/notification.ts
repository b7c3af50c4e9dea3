import { invoke } from './core'

export type Permission = 'granted' | 'denied'

export interface NotificationOptions {
  title: string
  body?: string
  /** An icon name of the desktop's theme, or a file path. */
  icon?: string
}

/** True when the session runs a notification service. */
export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('plugin:notification|is_permission_granted')
}

/** "granted" when notifications can be shown, else "denied"; there is nothing to ask the user. */
export function requestPermission(): Promise<Permission> {
  return invoke<Permission>('plugin:notification|request_permission')
}

/** Shows a desktop notification; rejects with the service's reason when it cannot. */
export function sendNotification(options: NotificationOptions | string): Promise<void> {
  const given = typeof options === 'string' ? { title: options } : options
  return invoke<null>('plugin:notification|notify', { options: given }).then(() => undefined)
}
