import type { Theme, ThemeColors } from './themeTypes'

// The built-in themes. The colour texts are kept exactly as written: they reach customTheme.json and
// the CSS variables unchanged.

export const LIGHT_THEME: Theme = {
  id: 'light',
  name: '浅色主题',
  colors: {
    universal: {
      primary: 'rgba(90,90,90,1)',
      secondary: 'rgba(255,255,255,1)',
      background: 'rgb(248,248,248)',
      delete: 'rgb(255,102,102)',
      text: 'rgb(83,83,83)',
      textHint: 'rgba(51,51,51,0.6)',
      border: 'rgba(48,48,48,0.09)',
    },
    button: {
      normal: {
        backgroundColor: 'rgb(218,218,218)',
        disabledBackgroundColor: 'rgb(161,161,161)',
        hoverBackgroundColor: 'rgb(143,143,143)',
        textColor: 'rgb(92,92,92)',
        disabledTextColor: 'rgba(81,81,81,0.75)',
        hoverTextColor: 'rgba(51,51,51,1)',
      },
      primary: {
        backgroundColor: 'rgb(92,92,92)',
        disabledBackgroundColor: 'rgba(43,43,43,0.85)',
        hoverBackgroundColor: 'rgba(25,25,25,0.86)',
        textColor: 'rgb(218,218,218)',
        disabledTextColor: 'rgba(232,232,232,0.77)',
        hoverTextColor: 'rgba(255,255,255,1)',
      },
      error: {
        backgroundColor: 'rgb(253,132,132)',
        disabledBackgroundColor: 'rgb(255,140,140)',
        hoverBackgroundColor: 'rgb(255,102,102)',
        textColor: 'rgb(230,230,230)',
        disabledTextColor: 'rgba(232,232,232,0.77)',
        hoverTextColor: 'rgba(255,255,255,1)',
      },
    },
    select: {
      options: {
        optionColorPending: 'rgb(230,230,230)',
        optionColorActive: 'rgb(216,216,216)',
        optionColorActivePending: 'rgb(216,216,216)',
      },
    },
    titleBar: {
      backgroundColor: 'rgb(239,239,239)',
      btnHoverBackgroundColor: 'rgb(225,225,225)',
      closeBtnHoverBackgroundColor: 'rgb(248,196,196)',
    },
    menuBar: {
      background: 'rgba(248,248,248,1)',
      itemActive: 'rgb(216,216,216)',
      itemHover: 'rgba(240,240,240,1)',
    },
    customCard: {
      background: 'rgba(255,255,255,0.5)',
      backgroundHover: 'rgb(240,240,240)',
    },
    wavesurfer: {
      waveColor: 'rgba(104,104,104, 1)',
      cursorColor: 'rgb(220,220,220)',
      progressColor: 'rgb(166,166,166)',
    },
    editor: {
      backgroundColor: 'rgb(255,255,255)',
      lineNumberBackgroundColor: 'rgb(241,241,241)',
      lineNumberBackgroundColorActive: 'rgb(255,255,255)',
    },
  },
}

export const DARK_THEME: Theme = {
  id: 'dark',
  name: '深色主题',
  colors: {
    universal: {
      primary: 'rgba(90,90,90,1)',
      secondary: 'rgba(35,35,35,1)',
      background: 'rgba(20,20,20,1)',
      delete: 'rgb(243, 57, 57)',
      text: 'rgb(188,188,188)',
      textHint: 'rgba(230,230,230,0.49)',
      border: 'rgba(253, 253, 253, 0.12)',
    },
    button: {
      normal: {
        backgroundColor: 'rgb(46,46,46)',
        disabledBackgroundColor: 'rgb(23,23,23)',
        hoverBackgroundColor: 'rgb(86,86,86)',
        textColor: 'rgb(142,142,142)',
        disabledTextColor: 'rgb(154,154,154)',
        hoverTextColor: 'rgb(174,174,174)',
      },
      primary: {
        backgroundColor: 'rgb(129,129,129)',
        disabledBackgroundColor: 'rgb(80,80,80)',
        hoverBackgroundColor: 'rgb(156,156,156)',
        textColor: 'rgb(189,189,189)',
        disabledTextColor: 'rgb(177,177,177)',
        hoverTextColor: 'rgb(211,211,211)',
      },
      error: {
        backgroundColor: 'rgb(131,55,55)',
        disabledBackgroundColor: 'rgb(66,66,66)',
        hoverBackgroundColor: 'rgb(131,55,55)',
        textColor: 'rgb(166,166,166)',
        disabledTextColor: 'rgb(177,177,177)',
        hoverTextColor: 'rgb(191,191,191)',
      },
    },
    select: {
      options: {
        optionColorPending: 'rgb(64,64,64)',
        optionColorActive: 'rgb(126,126,126)',
        optionColorActivePending: 'rgb(126,126,126)',
      },
    },
    titleBar: {
      backgroundColor: 'rgb(53,53,53)',
      btnHoverBackgroundColor: 'rgb(106,106,106)',
      closeBtnHoverBackgroundColor: 'rgb(131,55,55)',
    },
    menuBar: {
      background: 'rgba(28,28,28,1)',
      itemActive: 'rgb(64,64,64)',
      itemHover: 'rgba(45,45,45,1)',
    },
    customCard: {
      background: 'rgba(53,53,53,0.5)',
      backgroundHover: 'rgb(64,64,64)',
    },
    wavesurfer: {
      waveColor: 'rgb(83,83,83)',
      cursorColor: 'rgb(163,163,163)',
      progressColor: 'rgb(50,50,50)',
    },
    editor: {
      backgroundColor: 'rgb(35,35,35)',
      lineNumberBackgroundColor: 'rgb(53,53,53)',
      lineNumberBackgroundColorActive: 'rgb(35,35,35)',
    },
  },
}

export const BLUE_THEME: Theme = {
  id: 'blue',
  name: '蓝色主题',
  colors: {
    universal: {
      primary: 'rgba(41,98,255,1)',
      secondary: 'rgba(255,255,255,1)',
      background: 'rgba(240,248,255,1)',
      delete: 'rgb(209, 85, 85)',
      text: 'rgba(24,51,93,1)',
      textHint: 'rgba(24,51,93,0.6)',
      border: 'rgba(41, 98, 255, 0.1)',
    },
    button: {
      normal: {
        backgroundColor: 'rgba(194, 211, 255, 1)',
        disabledBackgroundColor: 'rgba(195,211,255,0.86)',
        hoverBackgroundColor: 'rgba(85, 129, 255, 0.85)',
        textColor: 'rgba(76, 121, 181, 0.72)',
        disabledTextColor: 'rgba(79, 117, 167, 0.78)',
        hoverTextColor: 'rgba(51, 79, 118, 1)',
      },
      primary: {
        backgroundColor: 'rgba(64, 115, 251, 0.92)',
        disabledBackgroundColor: 'rgb(41,98,255)',
        hoverBackgroundColor: 'rgba(41,98,255,1)',
        textColor: 'rgba(255,255,255,1)',
        disabledTextColor: 'rgba(255,255,255,0.5)',
        hoverTextColor: 'rgba(255,255,255,1)',
      },
      error: {
        backgroundColor: 'rgb(255,124,124)',
        disabledBackgroundColor: 'rgb(255,140,140)',
        hoverBackgroundColor: 'rgb(255,102,102)',
        textColor: 'rgba(255,255,255,1)',
        disabledTextColor: 'rgba(255,255,255,0.5)',
        hoverTextColor: 'rgba(255,255,255,1)',
      },
    },
    select: {
      options: {
        optionColorPending: 'rgb(219,231,241)',
        optionColorActive: 'rgb(197,209,228)',
        optionColorActivePending: 'rgb(197,209,228)',
      },
    },
    titleBar: {
      backgroundColor: 'rgb(221,243,255)',
      btnHoverBackgroundColor: 'rgb(213,229,248)',
      closeBtnHoverBackgroundColor: 'rgb(237,210,210)',
    },
    menuBar: {
      background: 'rgba(245,250,255,1)',
      itemActive: 'rgb(216,230,246)',
      itemHover: 'rgba(230,240,250,1)',
    },
    customCard: {
      background: 'rgba(245,250,255,0.5)',
      backgroundHover: 'rgba(230,240,250,1)',
    },
    wavesurfer: {
      waveColor: 'rgb(74,97,147)',
      cursorColor: 'rgb(171,224,251)',
      progressColor: 'rgb(65,144,200)',
    },
    editor: {
      backgroundColor: 'rgba(240,248,255,1)',
      lineNumberBackgroundColor: 'rgb(231,238,244)',
      lineNumberBackgroundColorActive: 'rgb(245,250,255)',
    },
  },
}

export const PINK_THEME: Theme = {
  id: 'pink',
  name: '粉色主题',
  colors: {
    universal: {
      primary: 'rgba(219,112,147,1)',
      secondary: 'rgba(255,255,255,1)',
      background: 'rgba(253,245,250,1)',
      delete: 'rgb(255, 68, 68)',
      text: 'rgba(153,51,102,1)',
      textHint: 'rgba(153,51,102,0.6)',
      border: 'rgba(219, 112, 147, 0.1)',
    },
    button: {
      normal: {
        backgroundColor: 'rgba(219,112,147,0.07)',
        disabledBackgroundColor: 'rgba(219, 112, 147, 0.1)',
        hoverBackgroundColor: 'rgba(219,112,147,0.25)',
        textColor: 'rgba(153,51,102,0.7)',
        disabledTextColor: 'rgba(153,51,102,0.6)',
        hoverTextColor: 'rgba(153,51,102,1)',
      },
      primary: {
        backgroundColor: 'rgba(219, 112, 147, 1)',
        disabledBackgroundColor: 'rgb(219,112,147)',
        hoverBackgroundColor: 'rgb(177,94,122)',
        textColor: 'rgba(255,255,255,1)',
        disabledTextColor: 'rgba(255,255,255,0.71)',
        hoverTextColor: 'rgba(255,255,255,1)',
      },
      error: {
        backgroundColor: 'rgb(255,99,99)',
        disabledBackgroundColor: 'rgb(209,47,47)',
        hoverBackgroundColor: 'rgb(255, 68, 68)',
        textColor: 'rgb(255,255,255)',
        disabledTextColor: 'rgba(236,236,236,0.71)',
        hoverTextColor: 'rgb(255,255,255)',
      },
    },
    select: {
      options: {
        optionColorPending: 'rgb(246,216,230)',
        optionColorActive: 'rgb(225,193,209)',
        optionColorActivePending: 'rgb(225,193,209)',
      },
    },
    titleBar: {
      backgroundColor: 'rgb(245,225,235)',
      btnHoverBackgroundColor: 'rgb(243,205,223)',
      closeBtnHoverBackgroundColor: 'rgb(255,136,136)',
    },
    menuBar: {
      background: 'rgba(252,242,248,1)',
      itemActive: 'rgb(246,191,219)',
      itemHover: 'rgba(248,230,240,1)',
    },
    customCard: {
      background: 'rgba(255,255,255,0.5)',
      backgroundHover: 'rgb(245,225,235)',
    },
    wavesurfer: {
      waveColor: 'rgb(179,30,133)',
      cursorColor: 'rgb(236,129,188)',
      progressColor: 'rgb(197,110,153)',
    },
    editor: {
      backgroundColor: 'rgb(251,242,242)',
      lineNumberBackgroundColor: 'rgb(246,229,229)',
      lineNumberBackgroundColorActive: 'rgb(253,244,244)',
    },
  },
}

function customDefaultColors(): ThemeColors {
  const colors: ThemeColors = structuredClone(LIGHT_THEME.colors)
  colors.button.normal.hoverBackgroundColor = 'rgb(209,209,209)'
  colors.customCard.background = 'rgb(255,255,255)'
  return colors
}

/** What customTheme.json holds until the user edits it: the light colours with two changes. */
export const CUSTOM_THEME_DEFAULT: Theme = {
  id: 'custom',
  name: '自定义主题',
  colors: customDefaultColors(),
}

/** The built-in records in the order every window lists them; the custom one follows at boot. */
export const BUILT_IN_THEMES: readonly Theme[] = [LIGHT_THEME, DARK_THEME, BLUE_THEME, PINK_THEME]
