// How long an end-to-end wait may take before the test calls it a hang. Every wait ends as soon as
// what it waits for is there, so the bound is never a condition: it only tells a hang from a slow
// machine, and is far above the slowest wait seen where other jobs keep every core busy (a reload
// of the plugin store's page set up its database in up to about a minute at a load of 30 on 8
// cores). Waits in the tests and their helpers take it by default; none sets a shorter one.
// The runner's own bound on a test and on a whole spec file (`--test-timeout` in package.json,
// 30 min) is far above the slowest file's run: with every core busy, copies_kept.test.js takes
// about 5 min, and one of its tests 3.
export const HANG_MS = 120_000
