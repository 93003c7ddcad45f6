// The texts a form's date and time fields hold that are no date or time yet, kept by field so that
// a recovery draft brings them back as typed.

/** `held` with `field`'s text set, or left out when the text is '' (the value says it all). */
export function withHeldText<K extends string>(
  held: Partial<Record<K, string>>,
  field: K,
  text: string,
): Partial<Record<K, string>> {
  const next = { ...held, [field]: text };
  if (text === '') delete next[field];
  return next;
}
