// The project's pages on the web. The hosts are placeholders until the project has its own.

/** Every published release, with its notes (the updater's view-more button). */
export const RELEASE_LIST_URL = 'https://code.vellumine.invalid/marn/Vellumine/releases'

/** Where users report problems. */
export const ISSUE_TRACKER_URL = 'https://code.vellumine.invalid/marn/Vellumine/issues'

/** The source repositories, with the names of their services as the about window shows them. */
export const SOURCE_REPOSITORY = { label: 'Code', url: 'https://code.vellumine.invalid/marn/Vellumine' } as const
export const MIRROR_REPOSITORY = { label: 'Mirror', url: 'https://mirror1.vellumine.invalid/marn/Vellumine' } as const
