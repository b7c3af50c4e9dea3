// Files of the program's own pages (under public/), read as bytes. The web engine serves the app
// scheme to XMLHttpRequest but refuses fetch() on it.

/** The bytes of PATH ("/video.mp3"); rejects when the page cannot load it. */
export function readAppFile(path: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest()
    request.open('GET', path)
    request.responseType = 'arraybuffer'
    request.onload = () =>
      request.status === 200 ? resolve(request.response as ArrayBuffer) : reject(new Error(`${path}: status ${request.status}`))
    request.onerror = () => reject(new Error(`${path} could not be read`))
    request.send()
  })
}
