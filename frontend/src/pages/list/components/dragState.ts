import { reactive } from 'vue'
import type { TagRecord } from '@/services/database/records'
import { bindTag, type ListItem, type MessageBar } from '../state'

// A card being dragged onto a tag of the tag bar.

export const dragState = reactive({
  isDragging: false,
  dragItem: {} as ListItem | Record<string, never>,
  dragIndex: -1,
  draggedOverTagId: -1,
})

export function startCardDrag(row: ListItem, index: number, event: DragEvent): void {
  dragState.isDragging = true
  dragState.dragItem = row
  dragState.dragIndex = index
  if (event.dataTransfer) {
    event.dataTransfer.setData('text/plain', String(row.id))
    event.dataTransfer.effectAllowed = 'link'
  }
}

export function endCardDrag(): void {
  dragState.isDragging = false
  dragState.dragItem = {}
  dragState.dragIndex = -1
  dragState.draggedOverTagId = -1
}

export function enterTagDrag(tagId: number): void {
  dragState.draggedOverTagId = tagId
}

/** Moving onto the tag's own name or icon is no leave. */
export function leaveTagDrag(event: DragEvent): void {
  const into = event.relatedTarget
  if (into instanceof Element && into.closest('.tag-item')) return
  dragState.draggedOverTagId = -1
}

export async function dropOnTag(tag: TagRecord, message: MessageBar): Promise<void> {
  if (!dragState.isDragging) return
  const row = dragState.dragItem as ListItem
  const index = dragState.dragIndex
  try {
    await bindTag(row, index, tag, message)
  } finally {
    endCardDrag()
  }
}
