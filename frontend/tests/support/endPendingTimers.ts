// Loaded before every test file: whatever timers the file leaves pending end with it, before its
// window is torn down.
import { afterAll } from 'vitest'
import { trackPendingTimers } from './pendingTimers'

afterAll(trackPendingTimers())
