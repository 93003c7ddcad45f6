// The root's session: its lifecycle class, its view, its dependencies and the pieces tests reach.
export * from './deps';
export * from './last-module';
export * from './links';
export * from './profile';
export * from './texts';
export * from './view';
export * from './workspace-session';
