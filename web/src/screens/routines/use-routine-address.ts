// The routines screen's deep links: an address naming a routine opens its details or its editor,
// once the routine is there, and again when the history moves to another one.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import type { RoutineEntity } from '../../model';

export interface RoutineAddressOptions {
  /** The signed-in account: after switching accounts the same address is acted on afresh. */
  email: string;
  routines: readonly RoutineEntity[];
  live(id: string | null): RoutineEntity | undefined;
  openEdit(routine: RoutineEntity): void;
  showDetails(routine: RoutineEntity): void;
}

export function useRoutineAddress({
  email,
  routines,
  live,
  openEdit,
  showDetails,
}: RoutineAddressOptions) {
  const addressKey = useRef<string | null>(null);
  const latestAddress = useRef({ email, live, openEdit, showDetails });
  useLayoutEffect(() => {
    latestAddress.current = { email, live, openEdit, showDetails };
  });
  const checkAddress = useCallback(() => {
    const params = new URLSearchParams(window.location.search);
    const editId = params.get('editRoutineId');
    const id = editId ?? params.get('routineId');
    if (!id) {
      addressKey.current = null;
      return;
    }
    const edit = editId !== null || params.get('action') === 'edit';
    const current = latestAddress.current;
    const key = `${current.email}:${id}:${editId ?? ''}:${params.get('action') ?? ''}`;
    if (key === addressKey.current) return;
    const routine = current.live(id);
    if (!routine) return;
    addressKey.current = key;
    if (edit) current.openEdit(routine);
    else current.showDetails(routine);
  }, []);
  useEffect(() => {
    // The address lives outside React; acting on it once it names a routine is this effect's job.
    checkAddress();
  }, [checkAddress, routines]);
  useEffect(() => {
    const onPopState = () => {
      addressKey.current = null;
      checkAddress();
    };
    window.addEventListener('popstate', onPopState);
    return () => window.removeEventListener('popstate', onPopState);
  }, [checkAddress]);
}
