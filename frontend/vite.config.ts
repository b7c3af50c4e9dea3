import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { contentSecurityPolicy } from './build-plugins/contentSecurityPolicy'

const policyFile = fileURLToPath(new URL('../src/config/content_security_policy.txt', import.meta.url))

function outputFolderFor(name: string | undefined): string {
  if (name?.endsWith('.css')) return 'css'
  if (name?.endsWith('.woff2')) return 'woff2'
  return 'assets'
}

export default defineConfig({
  plugins: [contentSecurityPolicy(policyFile), vue()],
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: 'js/[name]-[hash].js',
        chunkFileNames: 'js/[name]-[hash].js',
        assetFileNames: (info) => `${outputFolderFor(info.names?.[0])}/[name]-[hash][extname]`,
        manualChunks(id) {
          if (id.includes('node_modules/@vue') || id.includes('node_modules/vue') || id.includes('node_modules/pinia')) return 'vendor'
        },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.ts'],
  },
})
