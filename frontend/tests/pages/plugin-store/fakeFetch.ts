// Stands in for '@/host/http': answers the addresses of `downloads` with their text as the body,
// whatever it holds, and fails any other address as the host's client does without a connection.
const shared = globalThis as { __storeDownloads?: Map<string, string> }
export const downloads: Map<string, string> = (shared.__storeDownloads ??= new Map())

export async function fetch(url: string) {
  const text = downloads.get(url)
  if (text === undefined) throw `error sending request for url (${url})`
  return { status: 200, arrayBuffer: async () => new TextEncoder().encode(text).buffer }
}
