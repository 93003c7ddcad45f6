// The reminders module as the shell mounts it.
import { useCallback, useMemo } from 'react';
import type { ScreenProps } from '../screen-props';
import { RemindersContent } from './reminders-content';

export default function RemindersScreen({
  workspace,
  controller,
  createRequest,
  onCreateHandled,
  openRequest,
  onOpenHandled,
}: ScreenProps) {
  const serial = createRequest?.serial ?? 0;
  const handled = useCallback(() => onCreateHandled(serial), [onCreateHandled, serial]);
  const openSerial = openRequest?.serial ?? 0;
  const openId = openRequest?.value ?? null;
  // One object per request, so that asking again for the same entry opens it again.
  const open = useMemo(
    () => (openId === null ? null : { id: openId, serial: openSerial }),
    [openId, openSerial],
  );
  const opened = useCallback(() => onOpenHandled?.(openSerial), [onOpenHandled, openSerial]);
  return (
    <RemindersContent
      workspace={workspace}
      controller={controller}
      createRequest={serial}
      onCreateHandled={handled}
      openRequest={open}
      onOpenHandled={opened}
    />
  );
}
