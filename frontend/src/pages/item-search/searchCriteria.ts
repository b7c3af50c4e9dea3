import type { IconDefinition } from '@fortawesome/fontawesome-svg-core'
import { faCode, faFile, faFileLines, faImage, faLink } from '@fortawesome/free-solid-svg-icons'
import type { LabelSection } from '@/services/locale'

// The advanced search's criteria, the payload it sends to the list window and the chips that show
// what is set. Pure functions over the page's state.

export const SEARCH_UPDATE = 'search-update'

export type ItemType = 'text' | 'code' | 'file' | 'image' | 'link'
export type SortValue = 'time-desc' | 'time-asc' | 'length-desc' | 'length-asc'
export type SortField = 'time' | 'length'
export type SortOrder = 'desc' | 'asc'

export const DEFAULT_SORT: SortValue = 'time-desc'
export const MAX_LENGTH_BOUND = 9999999

export const SEARCH_TYPES: readonly { key: ItemType; label: string; icon: IconDefinition }[] = [
  { key: 'text', label: 'typeText', icon: faFileLines },
  { key: 'code', label: 'typeCode', icon: faCode },
  { key: 'file', label: 'typeFile', icon: faFile },
  { key: 'image', label: 'typeImage', icon: faImage },
  { key: 'link', label: 'typeLink', icon: faLink },
]

const SORT_CHOICES: readonly { value: SortValue; field: string; order: string }[] = [
  { value: 'time-desc', field: 'sortByTime', order: 'sortDesc' },
  { value: 'time-asc', field: 'sortByTime', order: 'sortAsc' },
  { value: 'length-desc', field: 'sortByLength', order: 'sortDesc' },
  { value: 'length-asc', field: 'sortByLength', order: 'sortAsc' },
]

export interface SearchCriteria {
  showAdvancedOptions: boolean
  excludeText: string
  minLength: number | null
  maxLength: number | null
  /** Copy-time bounds, ms timestamps. */
  startDate: number | null
  endDate: number | null
  exactMatch: boolean
  sortValue: SortValue
}

/** The whole state of the page: what the user typed and chose. */
export interface SearchState {
  keyword: string
  /** In the order they were chosen. */
  types: ItemType[]
  criteria: SearchCriteria
}

export interface SearchUpdatePayload {
  text: string
  types: ItemType[]
  excludeText?: string
  minLength?: number
  maxLength?: number
  startDate?: number
  endDate?: number
  exactMatch: boolean
  sortField: SortField
  sortOrder: SortOrder
}

export function initialCriteria(): SearchCriteria {
  return {
    showAdvancedOptions: false,
    excludeText: '',
    minLength: null,
    maxLength: null,
    startDate: null,
    endDate: null,
    exactMatch: false,
    sortValue: DEFAULT_SORT,
  }
}

/** A bound is set when it holds a number, 0 included; an emptied field holds none. */
export function isBoundSet(value: number | null | undefined): value is number {
  return typeof value === 'number' && !Number.isNaN(value)
}

export function sortParts(sortValue: SortValue): { sortField: SortField; sortOrder: SortOrder } {
  const [field, order] = sortValue.split('-')
  return { sortField: field as SortField, sortOrder: order as SortOrder }
}

export function resetPayload(): SearchUpdatePayload {
  return { text: '', types: [], exactMatch: false, sortField: 'time', sortOrder: 'desc' }
}

/** The filter as sent: optional fields only when they hold something; a length bound of 0 is no bound. */
export function searchPayload({ keyword, types, criteria }: SearchState): SearchUpdatePayload {
  const payload: SearchUpdatePayload = {
    text: keyword,
    types: [...types],
    exactMatch: criteria.exactMatch,
    ...sortParts(criteria.sortValue),
  }
  if (criteria.excludeText !== '') payload.excludeText = criteria.excludeText
  if (isBoundSet(criteria.minLength) && criteria.minLength !== 0) payload.minLength = criteria.minLength
  if (isBoundSet(criteria.maxLength) && criteria.maxLength !== 0) payload.maxLength = criteria.maxLength
  if (isBoundSet(criteria.startDate)) payload.startDate = criteria.startDate
  if (isBoundSet(criteria.endDate)) payload.endDate = criteria.endDate
  return payload
}

const hasLengthBound = (c: SearchCriteria) => isBoundSet(c.minLength) || isBoundSet(c.maxLength)
const hasTimeBound = (c: SearchCriteria) => isBoundSet(c.startDate) || isBoundSet(c.endDate)

export function hasActiveFilters({ keyword, types, criteria }: SearchState): boolean {
  return (
    keyword !== '' ||
    types.length > 0 ||
    criteria.excludeText !== '' ||
    hasLengthBound(criteria) ||
    hasTimeBound(criteria) ||
    criteria.exactMatch ||
    criteria.sortValue !== DEFAULT_SORT
  )
}

export function sortLabel(value: SortValue, labels: LabelSection): string {
  const choice = SORT_CHOICES.find((c) => c.value === value) ?? SORT_CHOICES[0]
  return `${labels[choice.field] ?? ''} (${labels[choice.order] ?? ''})`
}

export function sortOptions(labels: LabelSection): { label: string; value: SortValue }[] {
  return SORT_CHOICES.map((choice) => ({ label: sortLabel(choice.value, labels), value: choice.value }))
}

export type ChipKind = 'keyword' | 'exclude' | 'type' | 'length' | 'time' | 'exact' | 'sort'

export interface FilterChip {
  /** Unique among the chips. */
  key: string
  kind: ChipKind
  text: string
  /** For a type chip, the type it removes. */
  type?: ItemType
}

/** The chips of the selected-filters bar, in their fixed order. */
export function filterChips({ keyword, types, criteria }: SearchState, labels: LabelSection): FilterChip[] {
  const chips: FilterChip[] = []
  if (keyword !== '') chips.push({ key: 'keyword', kind: 'keyword', text: `${labels.keywordLabel ?? ''}: ${keyword}` })
  if (criteria.excludeText !== '') {
    chips.push({ key: 'exclude', kind: 'exclude', text: `${labels.excludeLabel ?? ''}: ${criteria.excludeText}` })
  }
  for (const type of types) {
    const label = SEARCH_TYPES.find((t) => t.key === type)?.label ?? ''
    chips.push({ key: `type-${type}`, kind: 'type', text: labels[label] ?? '', type })
  }
  if (hasLengthBound(criteria)) {
    const min = isBoundSet(criteria.minLength) ? criteria.minLength : 0
    const max = isBoundSet(criteria.maxLength) ? criteria.maxLength : '∞'
    chips.push({ key: 'length', kind: 'length', text: `${labels.lengthLabel ?? ''}: ${min}~${max}` })
  }
  if (hasTimeBound(criteria)) chips.push({ key: 'time', kind: 'time', text: labels.timeLabel ?? '' })
  if (criteria.exactMatch) chips.push({ key: 'exact', kind: 'exact', text: labels.exactMatch ?? '' })
  if (criteria.sortValue !== DEFAULT_SORT) chips.push({ key: 'sort', kind: 'sort', text: sortLabel(criteria.sortValue, labels) })
  return chips
}

/** Closing a chip: clears what it shows, on the page only. */
export function removeChip(state: SearchState, chip: FilterChip): void {
  const { criteria } = state
  switch (chip.kind) {
    case 'keyword':
      state.keyword = ''
      break
    case 'exclude':
      criteria.excludeText = ''
      break
    case 'type':
      state.types = state.types.filter((type) => type !== chip.type)
      break
    case 'length':
      criteria.minLength = null
      criteria.maxLength = null
      break
    case 'time':
      criteria.startDate = null
      criteria.endDate = null
      break
    case 'exact':
      criteria.exactMatch = false
      break
    case 'sort':
      criteria.sortValue = DEFAULT_SORT
      break
  }
}

/** Adds the type at the end, or removes it when it is selected. */
export function toggleType(types: ItemType[], type: ItemType): ItemType[] {
  return types.includes(type) ? types.filter((t) => t !== type) : [...types, type]
}

/** Everything back to its start, except whether the advanced section is open. */
export function clearFilters(state: SearchState): void {
  const { showAdvancedOptions } = state.criteria
  state.keyword = ''
  state.types = []
  state.criteria = { ...initialCriteria(), showAdvancedOptions }
}
