import {
  arDZ, azAZ, csCZ, daDK, deDE, enGB, enUS, eo, esAR, etEE, faIR, frFR, idID, itIT, jaJP, kmKH,
  koKR, nbNO, nlNL, plPL, ptBR, ruRU, skSK, svSE, thTH, trTR, ugCN, ukUA, uzUZ, viVN, zhCN, zhTW,
  dateArDZ, dateAzAZ, dateCsCZ, dateDaDK, dateDeDE, dateEnGB, dateEnUS, dateEo, dateEsAR, dateEtEE,
  dateFaIR, dateFrFR, dateIdID, dateItIT, dateJaJP, dateKmKH, dateKoKR, dateNbNO, dateNlNL,
  datePlPL, datePtBR, dateRuRU, dateSkSK, dateSvSE, dateThTH, dateTrTR, dateUgCN, dateUkUA,
  dateUzUZ, dateViVN, dateZhCN, dateZhTW,
  type NDateLocale, type NLocale,
} from 'naive-ui'

/** The kit's interface texts for each interface locale id a language file may name. */
export const NAIVE_LOCALES: Readonly<Record<string, NLocale>> = {
  arDZ, azAZ, csCZ, daDK, deDE, enGB, enUS, eo, esAR, etEE, faIR, frFR, idID, itIT, jaJP, kmKH,
  koKR, nbNO, nlNL, plPL, ptBR, ruRU, skSK, svSE, thTH, trTR, ugCN, ukUA, uzUZ, viVN, zhCN, zhTW,
}

/** The kit's date formats for the same ids. */
export const NAIVE_DATE_LOCALES: Readonly<Record<string, NDateLocale>> = {
  arDZ: dateArDZ, azAZ: dateAzAZ, csCZ: dateCsCZ, daDK: dateDaDK, deDE: dateDeDE, enGB: dateEnGB,
  enUS: dateEnUS, eo: dateEo, esAR: dateEsAR, etEE: dateEtEE, faIR: dateFaIR, frFR: dateFrFR,
  idID: dateIdID, itIT: dateItIT, jaJP: dateJaJP, kmKH: dateKmKH, koKR: dateKoKR, nbNO: dateNbNO,
  nlNL: dateNlNL, plPL: datePlPL, ptBR: datePtBR, ruRU: dateRuRU, skSK: dateSkSK, svSE: dateSvSE,
  thTH: dateThTH, trTR: dateTrTR, ugCN: dateUgCN, ukUA: dateUkUA, uzUZ: dateUzUZ, viVN: dateViVN,
  zhCN: dateZhCN, zhTW: dateZhTW,
}

const own = (table: object, key: string) => Object.prototype.hasOwnProperty.call(table, key)

/** The kit's interface locale for an id; Chinese until a known id arrives. */
export function kitLocaleFor(locale: string): NLocale {
  return own(NAIVE_LOCALES, locale) ? NAIVE_LOCALES[locale] : zhCN
}

/** The kit's date locale for an id; Chinese until a known id arrives. */
export function kitDateLocaleFor(locale: string): NDateLocale {
  return own(NAIVE_DATE_LOCALES, locale) ? NAIVE_DATE_LOCALES[locale] : dateZhCN
}
