// Medians and 95th percentiles, printed as "key: value unit" lines.
export function percentile(samples, fraction) {
  const sorted = [...samples].sort((a, b) => a - b)
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1))
  return sorted[index]
}

export function printFigure(key, value, unit) {
  console.log(`${key}: ${Number(value.toFixed(3))} ${unit}`)
}
