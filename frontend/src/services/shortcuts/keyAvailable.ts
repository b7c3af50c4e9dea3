import { load, type Store } from '@/host/store'

// Whether the list window's last registration of each global shortcut succeeded. Opened without
// options and saved after every write.

export const KEY_AVAILABLE_FILE = 'keyAvailable.json'

const WAKE_UP_ROUTINE = 'wake_up_routine_key_available'

function quickPasteKey(digit: number): string {
  return `quick_paste${digit}_key_available`
}

function availabilityStore(): Promise<Store> {
  return load(KEY_AVAILABLE_FILE)
}

async function write(key: string, available: boolean): Promise<void> {
  const store = await availabilityStore()
  await store.set(key, available)
  await store.save()
}

export function setWakeUpRoutineKeyAvailable(available: boolean): Promise<void> {
  return write(WAKE_UP_ROUTINE, available)
}

/** Nothing before the first registration. */
export async function getWakeUpRoutineKeyAvailable(): Promise<boolean | undefined> {
  return (await availabilityStore()).get<boolean>(WAKE_UP_ROUTINE)
}

/** DIGIT is the quick-paste shortcut's number, 1 to 9. */
export function setQuickPasteKeyAvailable(digit: number, available: boolean): Promise<void> {
  return write(quickPasteKey(digit), available)
}

export async function getQuickPasteKeyAvailable(digit: number): Promise<boolean | undefined> {
  return (await availabilityStore()).get<boolean>(quickPasteKey(digit))
}
