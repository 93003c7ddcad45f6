// The web interface's store: the desktop bridge client, the local repository with its task
// service and failure review, sign-in, sync, and the local action executor. No React here.

export * from './account-document';
export * from './account-settings';
export * from './activations';
export * from './auth';
export * from './bridge';
export * from './exit-writes';
export * from './content-api';
export * from './desktop-fetch';
export * from './failures';
export * from './local-actions';
export * from './reminder-claims';
export * from './delivery-ledger';
export * from './repository';
export * from './session-records';
export * from './session-services';
export * from './sync';
export * from './task-service';
export * from './vault';
export * from './workspace-contract';
