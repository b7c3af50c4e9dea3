import gsap from 'gsap'
import { animationSeconds, animationsOn } from '@/utils/animationTiming'

/** The advanced section's entrance: it grows from nothing to its own height while fading in. */
export function revealSection(element: Element, done: () => void): void {
  if (!animationsOn()) {
    done()
    return
  }
  gsap.fromTo(
    element,
    { height: 0, opacity: 0, y: -20 },
    {
      height: 'auto',
      opacity: 1,
      y: 0,
      ease: 'power2.out',
      duration: animationSeconds(),
      onComplete: () => {
        gsap.set(element, { clearProps: 'height' })
        done()
      },
    },
  )
}
