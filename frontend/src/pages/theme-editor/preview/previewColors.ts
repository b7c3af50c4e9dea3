import { writeColorVariables } from '@/services/theme'

/**
 * The preview's own variables, "--preview-" and the colour's path, beside the applied theme's. An
 * empty colour leaves its variable as it was.
 */
export function applyPreviewColors(colors: object): void {
  writeColorVariables(colors, { variablePrefix: '--preview-', skipEmpty: true })
}
