// Building blocks shared by every record schema of the interface: bounded texts and integers,
// and the non-throwing check that hands back either the validated value or its issues.

import { z } from 'zod';

/**
 * Checks a text's length in UTF-16 code units. The library's own length checks count code
 * points, which would let astral characters past the limits that the web service enforces.
 */
function unitBounds(min: number, max: number) {
  return (text: string, ctx: z.RefinementCtx) => {
    if (text.length < min) {
      ctx.addIssue({
        code: 'too_small',
        origin: 'string',
        minimum: min,
        inclusive: true,
        input: text,
        message: `Too small: expected string to have >=${min} characters`,
      });
    } else if (text.length > max) {
      ctx.addIssue({
        code: 'too_big',
        origin: 'string',
        maximum: max,
        inclusive: true,
        input: text,
        message: `Too big: expected string to have <=${max} characters`,
      });
    }
  };
}

/** Text of `min` to `max` UTF-16 code units, kept as given. */
export const textOfLength = (min: number, max: number) =>
  z.string().superRefine(unitBounds(min, max));

/** Text trimmed before its UTF-16 length is checked; the trimmed text is what is kept. */
export const trimmedText = (min: number, max: number) =>
  z.string().trim().superRefine(unitBounds(min, max));

/** Text of at most `max` UTF-16 code units, kept as given. */
export const boundedText = (max: number) => textOfLength(0, max);

/** A whole number within the exactly representable range of a double, bounds inclusive. */
export const integer = (min: number, max: number = Number.MAX_SAFE_INTEGER) =>
  z.number().int().min(min).max(max);

export interface SchemaIssue {
  path: PropertyKey[];
  message: string;
}

export type SchemaCheck<T> = { success: true; data: T } | { success: false; issues: SchemaIssue[] };

/** Validates without throwing: the validated value (defaults filled in) or every issue found. */
export function checkSchema<T>(schema: z.ZodType<T>, value: unknown): SchemaCheck<T> {
  const result = schema.safeParse(value);
  if (result.success) return { success: true, data: result.data };
  return {
    success: false,
    issues: result.error.issues.map((issue) => ({ path: [...issue.path], message: issue.message })),
  };
}

/** True when the object has at least one member with a value. */
export function hasAnyMember(value: object): boolean {
  return Object.values(value).some((member) => member !== undefined);
}
