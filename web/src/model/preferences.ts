// The account's records kept on this PC: interface preferences, appearance, time zone and
// guided-tour state, and the body of a password change.

import { z } from 'zod';
import { AccentColor, IanaTimeZoneName, Priority, Timestamp, isUuid } from './primitives';
import { boundedText, integer, textOfLength } from './schema-kit';

/** A list id where "default" names the built-in "My tasks" list. */
const ListKey = z.string().refine((key) => key === 'default' || isUuid(key), 'Invalid list id');
const ListKeys = z.array(ListKey).max(1000);
const ColumnCount = z.union([z.literal(2), z.literal(3), z.literal(4), z.literal(7)]);
const CollectionMode = z.enum(['grid', 'list']);
const CollectionSort = z.enum(['updated', 'created', 'title']);

const version1Fields = {
  view: z.enum(['All tasks', 'Today', 'Upcoming', 'Starred', 'Completed', 'Calendar']),
  displayMode: z.enum(['list', 'calendar']).optional(),
  starredOnly: z.boolean().optional(),
  dark: z.boolean(),
  listFilter: z.enum(['active', 'all', 'archived']),
  priorities: z
    .array(Priority)
    .min(1)
    .max(4)
    .refine((values) => new Set(values).size === values.length, 'Priorities must not repeat'),
  hiddenListIds: ListKeys,
  gridCardOrder: ListKeys.optional(),
  sorts: z.record(ListKey, z.enum(['created', 'title', 'due'])),
  listsExpanded: z.boolean(),
  taskExpanded: z.boolean(),
  calendarMonth: z.string().regex(/^\d{4}-(?:0[1-9]|1[0-2])$/, 'Invalid month'),
  dateFormat: z.enum(['YYYY-MM-DD', 'DD/MM/YYYY', 'MM/DD/YYYY']).optional(),
  timeFormat: z.enum(['24h', '12h']).optional(),
};
const version2Fields = {
  ...version1Fields,
  displayMode: z.enum(['list', 'calendar', 'week']).optional(),
  notesDisplayMode: CollectionMode.optional(),
  notesSort: CollectionSort.optional(),
};
const version3Fields = {
  ...version2Fields,
  documentsDisplayMode: CollectionMode.optional(),
  documentsSort: CollectionSort.optional(),
};
const version4Fields = { ...version3Fields, weekColumns: ColumnCount.optional() };
const version5Fields = { ...version4Fields, gridColumns: ColumnCount.optional() };

export const UiPreferences = z.discriminatedUnion('version', [
  z.strictObject({ version: z.literal(1), ...version1Fields }),
  z.strictObject({ version: z.literal(2), ...version2Fields }),
  z.strictObject({ version: z.literal(3), ...version3Fields }),
  z.strictObject({ version: z.literal(4), ...version4Fields }),
  z.strictObject({ version: z.literal(5), ...version5Fields }),
]);
export type UiPreferences = z.infer<typeof UiPreferences>;

export const AppearanceChoice = z.strictObject({ primaryColor: AccentColor });
export const AppearanceAnswer = z.strictObject({
  primaryColor: AccentColor,
  version: z.literal(1),
  updatedAt: Timestamp.nullable(),
});
export const AppearanceRecord = z.strictObject({
  version: z.literal(1),
  primaryColor: AccentColor,
  pending: z.boolean(),
});
export type AppearanceRecord = z.infer<typeof AppearanceRecord>;

// Other members of the accepted setting are dropped rather than refused.
export const TimezoneSetting = z.object({
  timezone: IanaTimeZoneName.nullable(),
  version: integer(0),
});
export type TimezoneSetting = z.infer<typeof TimezoneSetting>;

export const TimezonePending = z.strictObject({
  timezone: IanaTimeZoneName,
  version: integer(0),
  operationId: z.string().refine(isUuid, 'Invalid UUID'),
});
export type TimezonePending = z.infer<typeof TimezonePending>;

export const ProductTourState = z.strictObject({
  version: z.literal(1),
  status: z.enum(['completed', 'dismissed']),
  updatedAt: Timestamp,
});
export type ProductTourState = z.infer<typeof ProductTourState>;

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

export const PasswordChange = z
  .strictObject({
    password: textOfLength(12, 128)
      .refine(
        (password) =>
          /[a-z]/.test(password) &&
          /[A-Z]/.test(password) &&
          /[0-9]/.test(password) &&
          /[^a-zA-Z0-9]/.test(password),
        'Password needs a lower-case letter, an upper-case letter, a digit and a symbol',
      )
      .refine((password) => utf8Length(password) <= 72, 'Password must fit within 72 UTF-8 bytes'),
    confirmation: boundedText(128),
    currentPassword: boundedText(256).optional(),
  })
  .superRefine((change, ctx) => {
    if (change.password !== change.confirmation) {
      ctx.addIssue({ code: 'custom', message: 'Passwords must match', path: ['confirmation'] });
    }
  });
export type PasswordChange = z.infer<typeof PasswordChange>;
