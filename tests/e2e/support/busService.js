// How a stand-in service leaves its bus: its name is given back first, so a call made once it has
// left finds no owner, instead of reaching a connection on its way out that never answers.
export function leavingBus(bus, name) {
  let leaving
  return () => (leaving ??= bus.releaseName(name).catch(() => {}).finally(() => bus.disconnect()))
}
