// The web interface's data model: schemas, date and recurrence rules, the command reducer and
// the assistant actions. Pure: no React, no storage, no network.

export * from './actions';
export * from './calendar';
export * from './canonical-json';
export * from './commands';
export * from './content';
export * from './due-text';
export * from './entities';
export * from './preferences';
export * from './primitives';
export * from './projection';
export * from './reducer';
export * from './reminder-firing';
export * from './rrule';
export * from './schema-kit';
export * from './snapshot-merge';
export * from './sync-wire';
export * from './task-lists';
export * from './task-priorities';
export * from './task-rules';
export * from './time-zones';
export * from './zone-names';
