import Viewer from 'viewerjs'
import 'viewerjs/dist/viewer.css'
import { defineComponent, h, withDirectives, type App, type Directive, type PropType } from 'vue'

// Viewer.js for the pages, in three forms under one name: a directive on an element holding
// images, a component wrapping them, and a function that shows a list of image addresses.

export type ViewerOptions = Viewer.Options

const viewers = new WeakMap<HTMLElement, Viewer>()

/** v-viewer: the images inside the element open in the viewer; rebuilt when they change. */
export const viewerDirective: Directive<HTMLElement, ViewerOptions | undefined> = {
  mounted(el, binding) {
    viewers.set(el, new Viewer(el, binding.value))
  },
  updated(el) {
    viewers.get(el)?.update()
  },
  beforeUnmount(el) {
    viewers.get(el)?.destroy()
    viewers.delete(el)
  },
}

/** <viewer :options>: its slot's images open in the viewer. */
export const ViewerComponent = defineComponent({
  name: 'viewer',
  props: { options: { type: Object as PropType<ViewerOptions>, default: undefined } },
  setup(props, { slots }) {
    return () => withDirectives(h('div', slots.default?.()), [[viewerDirective, props.options]])
  },
})

/**
 * Shows the images at the addresses at once; the viewer and its detached list are dropped when
 * it closes.
 */
export function viewerApi({ images, options }: { images: string[]; options?: ViewerOptions }): Viewer {
  const list = document.createElement('ul')
  for (const src of images) {
    const image = document.createElement('img')
    image.src = src
    list.appendChild(image)
  }
  const viewer = new Viewer(list, {
    ...options,
    hidden(event) {
      options?.hidden?.call(viewer, event)
      viewer.destroy()
    },
  })
  viewer.show()
  return viewer
}

declare module 'vue' {
  interface ComponentCustomProperties {
    $viewerApi: typeof viewerApi
  }
}

/** Registers the three forms with the viewer's default options. */
export const imageViewer = {
  install(app: App): void {
    app.component('viewer', ViewerComponent)
    app.directive('viewer', viewerDirective)
    app.config.globalProperties.$viewerApi = viewerApi
  },
}
