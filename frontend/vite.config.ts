/// <reference types="vitest/config" />
// The build loads this file without the test packages (npm ci --omit=dev): only the types of the
// `test` section come from vitest.
import { availableParallelism } from 'node:os'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { contentSecurityPolicy } from './build-plugins/contentSecurityPolicy'

const policyFile = fileURLToPath(new URL('../src/config/content_security_policy.txt', import.meta.url))

// Libraries in chunks of their own, so a page loads only what it uses.
const VENDOR_CHUNKS: [string, string[]][] = [
  ['vendor-ui', ['naive-ui', 'vueuc', 'vooks', 'seemly', 'css-render', '@css-render', 'date-fns', 'date-fns-tz', 'evtd', 'treemate', 'vdirs', 'lodash-es', '@juggle', 'async-validator', 'highlight.js']],
  ['vendor-fontawesome', ['@fortawesome']],
  ['vendor-animation', ['gsap']],
  ['vendor-markdown', ['marked']],
  ['vendor-media', ['plyr', 'wavesurfer.js', 'viewerjs']],
  ['vendor-zip', ['@zip.js']],
  ['vendor', ['vue', '@vue', 'vue-router', 'pinia']],
]

function outputFolderFor(name: string | undefined): string {
  if (name?.endsWith('.css')) return 'css'
  if (name?.endsWith('.woff2')) return 'woff2'
  return 'assets'
}

export default defineConfig({
  plugins: [contentSecurityPolicy(policyFile), vue()],
  resolve: {
    alias: [
      { find: '@', replacement: fileURLToPath(new URL('./src', import.meta.url)) },
      // The player's icon sprite, which its package does not export, served from the bundle.
      { find: /^plyr\/dist\/plyr\.svg/, replacement: fileURLToPath(new URL('./node_modules/plyr/dist/plyr.svg', import.meta.url)) },
    ],
  },
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'js/[name]-[hash].js',
        chunkFileNames: 'js/[name]-[hash].js',
        assetFileNames: (info) => `${outputFolderFor(info.names?.[0])}/[name]-[hash][extname]`,
        manualChunks(id) {
          if (!id.includes('node_modules')) return undefined
          for (const [chunk, packages] of VENDOR_CHUNKS)
            if (packages.some((name) => id.includes(`/node_modules/${name}/`))) return chunk
          return undefined
        },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.ts'],
    setupFiles: ['tests/support/endPendingTimers.ts'],
    maxWorkers: availableParallelism(),
    // The bounds only catch a hang: a loaded machine runs everything several times slower (the
    // slowest test takes under a second alone, under three on a busy machine). A hook may compile a
    // page's whole module tree on its first import. Waits inside a test: tests/support/eventually.ts.
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // Every test file runs in a fresh worker that loads the component kit again: its one-file build
    // loads in a fraction of the time of its thousand modules.
    alias: [{ find: /^naive-ui$/, replacement: fileURLToPath(new URL('./node_modules/naive-ui/dist/index.mjs', import.meta.url)) }],
  },
})
