import { library, type IconDefinition, type IconName } from '@fortawesome/fontawesome-svg-core'
import { arc, arcBand, arrowHead, circle, documentOutline, hole, rect, ring, solid, stroke, type Point } from './iconShapes'

// The program's own icons, shown like the icon set's by ["fas", name].

const pin = solid([
  [352, 96],
  [672, 96],
  [672, 160],
  [624, 160],
  [624, 432],
  [752, 576],
  [752, 640],
  [544, 640],
  [544, 896],
  [512, 960],
  [480, 896],
  [480, 640],
  [272, 640],
  [272, 576],
  [400, 432],
  [400, 160],
  [352, 160],
])

const slash = solid(stroke([128, 128], [896, 896], 72))

const arrowUp = solid([
  [512, 256],
  [832, 576],
  [640, 576],
  [640, 928],
  [384, 928],
  [384, 576],
  [192, 576],
])

const arrowDown = solid([
  [384, 96],
  [640, 96],
  [640, 448],
  [832, 448],
  [512, 768],
  [192, 448],
  [384, 448],
])

const tagOutline: Point[] = [
  [96, 224],
  [576, 224],
  [896, 512],
  [576, 800],
  [96, 800],
]

const plusHole = hole([
  [288, 384],
  [352, 384],
  [352, 480],
  [448, 480],
  [448, 544],
  [352, 544],
  [352, 640],
  [288, 640],
  [288, 544],
  [192, 544],
  [192, 480],
  [288, 480],
])

const questionMark =
  solid(arcBand(512, 432, 160, 96, 180, 405)) +
  solid(stroke([602, 522], [512, 616], 64)) +
  solid(rect(480, 600, 64, 104)) +
  solid(rect(480, 752, 64, 64))

const chevron = solid([
  [288, 448],
  [336, 400],
  [480, 544],
  [336, 688],
  [288, 640],
  [384, 544],
])

// Two curved arrows chasing each other round the centre.
const loopArrows =
  solid(arcBand(512, 512, 352, 272, 200, 340)) +
  solid(arrowHead(512, 512, 352, 272, 340, 120, true)) +
  solid(arcBand(512, 512, 352, 272, 20, 160)) +
  solid(arrowHead(512, 512, 352, 272, 160, 120, true))

const eye = solid([...arc(512, 900, 400, 235, 305), ...arc(512, 244, 400, 55, 125)])

function icon(iconName: string, paths: string | string[]): IconDefinition {
  return { prefix: 'fas', iconName: iconName as IconName, icon: [1024, 1024, [], '', paths] }
}

export const customIcons: IconDefinition[] = [
  icon('fixed', pin),
  icon('unfixed', pin + slash),
  icon('top', solid(rect(192, 96, 640, 80)) + arrowUp),
  icon('un-top', arrowDown + solid(rect(192, 848, 640, 80))),
  icon('bind-tag', solid(tagOutline) + hole(circle(640, 512, 48)) + plusHole),
  icon(
    'tag-manager',
    solid([
      [64, 160],
      [384, 160],
      [576, 352],
      [384, 544],
      [64, 544],
    ]) +
      hole(circle(384, 352, 40)) +
      solid(rect(640, 320, 320, 64)) +
      solid(rect(64, 640, 896, 64)) +
      solid(rect(64, 800, 896, 64)),
  ),
  icon(
    'clear',
    solid([
      [752, 80],
      [832, 160],
      [616, 376],
      [536, 296],
    ]) +
      solid([
        [472, 312],
        [704, 544],
        [632, 616],
        [400, 384],
      ]) +
      solid([
        [368, 424],
        [592, 648],
        [432, 944],
        [80, 592],
      ]),
  ),
  icon('exe', [solid(rect(96, 160, 832, 704)) + hole(rect(160, 320, 704, 480)), chevron + solid(rect(512, 640, 224, 56))]),
  icon('no-file', [documentOutline(), slash]),
  icon(
    'ppt',
    documentOutline() +
      solid(rect(384, 416, 72, 352)) +
      solid([...rect(456, 416, 160, 208)]) +
      hole(rect(456, 480, 96, 80)),
  ),
  icon('unknown-file', documentOutline() + questionMark),
  icon(
    'version',
    ring(320, 224, 112, 56) +
      ring(320, 800, 112, 56) +
      ring(704, 352, 112, 56) +
      solid(rect(288, 336, 64, 352)) +
      solid(stroke([704, 464], [352, 720], 64)),
  ),
  icon(
    'cas-letter',
    solid([
      [96, 864],
      [272, 192],
      [368, 192],
      [544, 864],
      [464, 864],
      [416, 672],
      [224, 672],
      [176, 864],
    ]) +
      hole([
        [240, 608],
        [400, 608],
        [320, 288],
      ]) +
      ring(752, 704, 176, 112) +
      solid(rect(864, 512, 64, 352)),
  ),
  icon('loop', loopArrows),
  icon('un-loop', loopArrows + slash),
  icon('replay', [
    solid(arcBand(512, 512, 384, 304, 230, 520)) + solid(arrowHead(512, 512, 384, 304, 230, 140, false)),
    solid([
      [432, 384],
      [672, 512],
      [432, 640],
    ]),
  ]),
  icon(
    'read-failed-file',
    documentOutline() + solid(stroke([384, 480], [640, 736], 64)) + solid(stroke([640, 480], [384, 736], 64)),
  ),
  icon('large-file', [
    documentOutline(),
    solid([
      [512, 384],
      [640, 512],
      [544, 512],
      [544, 640],
      [480, 640],
      [480, 512],
      [384, 512],
    ]),
    solid(rect(336, 704, 48, 128)),
    solid(rect(432, 672, 48, 160)),
    solid(rect(528, 704, 48, 128)),
    solid(rect(624, 736, 48, 96)),
  ]),
  icon('nonsupport-preview-file', [
    documentOutline(),
    eye + hole(circle(512, 572, 64)) + solid(circle(512, 572, 32)),
    solid(stroke([304, 768], [720, 376], 56)),
  ]),
  icon(
    'preview-unknown-file',
    documentOutline() + ring(480, 544, 176, 120) + solid(stroke([600, 664], [720, 784], 72)),
  ),
]

/** Adds the icons to the icon set's library. */
export function registerCustomIcons(): void {
  library.add(...customIcons)
}
