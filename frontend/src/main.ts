// The boot module of every window: the icons, the globals for plugin pages, then the application.
import 'plyr/dist/plyr.css'
import './styles/index.css'
import { bootstrap } from './boot/bootstrap'
import { setHostGlobals } from './boot/hostGlobals'
import { registerCustomIcons } from './icons/customIcons'
import { useRetentionSettings } from './services/retentionSettings'
import { retentionSettingsReader } from './services/settings/retentionReader'
import { logInfo } from './utils/quietLog'

registerCustomIcons()
logInfo('自定义图标注册完成')
setHostGlobals()
useRetentionSettings(retentionSettingsReader)
void bootstrap()
