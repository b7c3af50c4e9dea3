import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router'

export const routes: RouteRecordRaw[] = [
  {
    path: '/',
    component: () => import('./layouts/DefaultLayout.vue'),
    children: [
      { path: 'list', name: 'list', component: () => import('./pages/list/ListPage.vue') },
    ],
  },
]

export const router = createRouter({ history: createWebHistory(), routes })
