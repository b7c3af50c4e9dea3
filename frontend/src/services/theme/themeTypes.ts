/** The colours of one kind of button of the component kit. */
export interface ButtonColors {
  backgroundColor: string
  disabledBackgroundColor: string
  hoverBackgroundColor: string
  textColor: string
  disabledTextColor: string
  hoverTextColor: string
}

/** The audio waveform player's colours. */
export interface WaveformColors {
  waveColor: string
  cursorColor: string
  progressColor: string
}

/** The text editor's colours. */
export interface EditorColors {
  backgroundColor: string
  lineNumberBackgroundColor: string
  lineNumberBackgroundColorActive: string
}

/** The 42 colour texts of a theme, in group and key order. */
export interface ThemeColors {
  universal: {
    primary: string
    secondary: string
    background: string
    delete: string
    text: string
    textHint: string
    border: string
  }
  button: {
    normal: ButtonColors
    primary: ButtonColors
    error: ButtonColors
  }
  select: {
    options: {
      optionColorPending: string
      optionColorActive: string
      optionColorActivePending: string
    }
  }
  titleBar: {
    backgroundColor: string
    btnHoverBackgroundColor: string
    closeBtnHoverBackgroundColor: string
  }
  menuBar: {
    background: string
    itemActive: string
    itemHover: string
  }
  customCard: {
    background: string
    backgroundHover: string
  }
  wavesurfer: WaveformColors
  editor: EditorColors
}

export interface Theme {
  id: string
  /** Display name. */
  name: string
  colors: ThemeColors
}
