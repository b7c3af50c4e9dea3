import type { Component } from 'vue'
import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router'
import DefaultLayout from './layouts/DefaultLayout.vue'
import { PAGE_WINDOWS } from './services/window/windowRoutes'

// Each page module loads on first use, so a window loads only the page it shows.
const PAGE_COMPONENTS: Record<string, () => Promise<Component>> = {
  list: () => import('./pages/list/ListPage.vue'),
  itemEditor: () => import('./pages/item-editor/ItemEditorPage.vue'),
  itemSearch: () => import('./pages/item-search/ItemSearchPage.vue'),
  settings: () => import('./pages/settings/SettingsPage.vue'),
  themeEditor: () => import('./pages/theme-editor/ThemeEditorPage.vue'),
  tags: () => import('./pages/tags/TagsPage.vue'),
  about: () => import('./pages/about/AboutPage.vue'),
  updater: () => import('./pages/updater/UpdaterPage.vue'),
  preview: () => import('./pages/preview/PreviewPage.vue'),
  pluginView: () => import('./pages/plugin-view/PluginViewPage.vue'),
  pluginStore: () => import('./pages/plugin-store/PluginStorePage.vue'),
}

/** One child route per page under the layout; there is no catch-all route. */
export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    component: DefaultLayout,
    children: PAGE_WINDOWS.map((page) => ({
      path: page.path,
      name: page.label,
      component: PAGE_COMPONENTS[page.label],
      meta: { ...page.meta },
    })),
  },
]

export const router = createRouter({ history: createWebHistory(), routes })
