// The records of the sync wire: push request and receipt, pull request and page, the
// capabilities answer, and the week previews of routines.

import { z } from 'zod';
import { QueuedOperation } from './commands';
import { EntitySnapshot, TagIds } from './entities';
import { CalendarDate, DueValue, IanaTimeZoneName, Id, Priority, Sequence } from './primitives';
import { boundedText, integer } from './schema-kit';

/** The protocol version and page size that this client speaks. */
export const SYNC_PROTOCOL_VERSION = 8;
export const PULL_LIMIT = 100;

const ProtocolVersion = integer(1, 8);

// Each newer operation schema needs at least this protocol.
const PROTOCOL_FLOORS: { schema: number; protocol: number; message: string }[] = [
  { schema: 6, protocol: 5, message: 'Standalone reminders require protocol 5' },
  { schema: 7, protocol: 6, message: 'Reminder categories require protocol 6' },
  { schema: 8, protocol: 7, message: 'Day/week recurrence requires protocol 7' },
  { schema: 9, protocol: 8, message: 'Reminder stars require protocol 8' },
];

export const PushRequest = z
  .strictObject({
    protocolVersion: ProtocolVersion,
    operations: z.array(QueuedOperation).min(1).max(50),
  })
  .superRefine((request, ctx) => {
    const newestSchema = Math.max(...request.operations.map((op) => op.schemaVersion));
    for (const floor of PROTOCOL_FLOORS) {
      if (newestSchema >= floor.schema && request.protocolVersion < floor.protocol) {
        ctx.addIssue({ code: 'custom', message: floor.message, path: ['protocolVersion'] });
      }
    }
    const [first, ...rest] = request.operations;
    let previous = first;
    for (const operation of rest) {
      if (operation.deviceId !== first.deviceId || operation.localSeq <= previous.localSeq) {
        ctx.addIssue({
          code: 'custom',
          message: 'Operations must be ordered',
          path: ['operations'],
        });
        break;
      }
      previous = operation;
    }
  });
export type PushRequest = z.infer<typeof PushRequest>;

const Snapshots = z.array(EntitySnapshot).max(1000);

export const PushReceipt = z.strictObject({
  operationId: Id,
  status: z.enum(['accepted', 'rejected']),
  snapshots: Snapshots,
  sequence: Sequence,
  code: boundedText(100).optional(),
  stale: z.boolean().optional(),
});
export type PushReceipt = z.infer<typeof PushReceipt>;

export const PullRequest = z.strictObject({
  protocolVersion: ProtocolVersion,
  cursor: Sequence,
  watermark: Sequence.optional(),
  limit: integer(1, 200).default(PULL_LIMIT),
});
export type PullRequest = z.infer<typeof PullRequest>;

export const PullPage = z.strictObject({
  events: z.array(z.strictObject({ sequence: Sequence, snapshots: Snapshots })).max(200),
  nextCursor: Sequence,
  watermark: Sequence,
  hasMore: z.boolean(),
});
export type PullPage = z.infer<typeof PullPage>;

export const TASK_CONFLICT_POLICY = 'task-fields-server-order-v1';

/** Whether the capabilities answer turns on automatic recovery of task conflicts. */
export function taskConflictRecoveryEnabled(answer: unknown): boolean {
  return (
    answer !== null &&
    typeof answer === 'object' &&
    (answer as Record<string, unknown>).taskConflictPolicy === TASK_CONFLICT_POLICY
  );
}

export const WeekPreview = z.strictObject({
  routineId: Id,
  period: CalendarDate,
  due: DueValue,
  title: boundedText(500),
  description: boundedText(10_000),
  listId: Id.nullable(),
  priority: Priority,
  starred: z.boolean(),
  tagIds: TagIds,
});

export const WeekPreviews = z.strictObject({
  start: CalendarDate,
  timezone: IanaTimeZoneName,
  previews: z.array(WeekPreview).max(10_000),
});
export type WeekPreviews = z.infer<typeof WeekPreviews>;
