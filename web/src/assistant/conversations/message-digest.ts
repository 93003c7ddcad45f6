// A short digest of what the service sent for an assistant reply: the same for the reply as it
// arrived and for the service's stored copy of it, whose message ids differ.

/** 53 bits of a text, in base 36: two multiplicative hashes mixed (cyrb53). */
export function textDigest(text: string): string {
  let first = 0xdeadbeef;
  let second = 0x41c6ce57;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    first = Math.imul(first ^ code, 2654435761);
    second = Math.imul(second ^ code, 1597334677);
  }
  first = Math.imul(first ^ (first >>> 16), 2246822507);
  first ^= Math.imul(second ^ (second >>> 13), 3266489909);
  second = Math.imul(second ^ (second >>> 16), 2246822507);
  second ^= Math.imul(first ^ (first >>> 13), 3266489909);
  return (4294967296 * (2097151 & second) + (first >>> 0)).toString(36);
}

/** The digest of a reply from its text and the `data` record exactly as the service sent it. */
export function replyDigest(content: string, data: unknown): string {
  return textDigest(JSON.stringify(['assistant', content, data ?? null]));
}
