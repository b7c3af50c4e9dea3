/**
 * Numbers in [0, 1) from SEED on, the same ones in every run (a Lehmer generator): fixtures that
 * look random and never change.
 */
export function seededRandom(seed: number): () => number {
  let state = seed
  return () => (state = (state * 48271) % 2147483647) / 2147483647
}
