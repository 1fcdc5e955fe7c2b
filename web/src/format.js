// Numbers and sizes written in the page's language: French groups thousands
// with a (narrow, no-break) space, "10 000", English with a comma, "10,000".

const LOCALES = { fr: 'fr-FR', en: 'en-GB' };
const formats = new Map();

function formatter(lang, digits) {
  const key = lang + digits;
  let f = formats.get(key);
  if (!f) {
    f = new Intl.NumberFormat(LOCALES[lang] || LOCALES.fr, { minimumFractionDigits: digits, maximumFractionDigits: digits });
    formats.set(key, f);
  }
  return f;
}

// A whole number (or a BigInt) in the language's writing.
export function formatNumber(n, lang) {
  return formatter(lang, 0).format(typeof n === 'bigint' ? n : Number(n));
}

// A size in bytes: "43 o" / "43 B", then kio / KiB and Mio / MiB with one
// decimal.
export function formatSize(bytes, lang) {
  const fr = lang !== 'en';
  if (bytes < 1024) return formatNumber(bytes, lang) + (fr ? ' o' : ' B');
  if (bytes < 1024 * 1024) return formatter(lang, 1).format(bytes / 1024) + (fr ? ' kio' : ' KiB');
  return formatter(lang, 1).format(bytes / 1024 / 1024) + (fr ? ' Mio' : ' MiB');
}
