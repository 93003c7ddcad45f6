// The routines module as the shell mounts it.
import { useCallback, useRef } from 'react';
import type { ScreenProps } from '../screen-props';
import { RoutinesContent } from './routines-content';

export default function RoutinesScreen({
  workspace,
  controller,
  createRequest,
  onCreateHandled,
  routines,
}: ScreenProps) {
  const serial = createRequest?.serial ?? 0;
  const handled = useCallback(() => onCreateHandled(serial), [onCreateHandled, serial]);
  const onCreateRoutineRef = useRef<(() => void) | null>(null);
  return (
    <RoutinesContent
      workspace={workspace}
      controller={controller}
      onCreateRoutineRef={onCreateRoutineRef}
      // Icon-only filters that fold away when the header lacks room, as in the tasks header.
      compactFilters
      createRequest={serial}
      onCreateHandled={handled}
      {...routines}
    />
  );
}
