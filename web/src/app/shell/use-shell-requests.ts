// The numbered requests the shell hands to screens (create, open an item, task notifications, the
// guided tour); each lives until its screen reports it handled or the account changes.
import { useCallback, useState } from 'react';
import type { ModuleId } from '../../screens/registry';
import type { TourRequest } from '../tour/product-tour';

export interface CreateRequest {
  kind: ModuleId | '';
  serial: number;
}

export function useShellRequests() {
  const [createRequest, setCreateRequest] = useState<CreateRequest>({ kind: '', serial: 0 });
  const [notificationRequest, setNotificationRequest] = useState(0);
  const [openRequest, setOpenRequest] = useState({ module: '', id: '', serial: 0 });
  const [tourRequest, setTourRequest] = useState<TourRequest>({ serial: 0, guide: 'overview' });

  /** Another account: no create or task-notifications request is carried over. */
  const resetForAccount = () => {
    setCreateRequest((current) => ({ kind: '', serial: current.serial }));
    setNotificationRequest(0);
  };

  const startGuide = useCallback((guide: string) => {
    setTourRequest((current) => ({ serial: current.serial + 1, guide }));
  }, []);

  const handleCreate = useCallback((serial: number) => {
    setCreateRequest((current) =>
      current.serial === serial ? { kind: '', serial: current.serial } : current,
    );
  }, []);

  const handleOpen = useCallback((serial: number) => {
    setOpenRequest((current) =>
      current.serial === serial ? { module: '', id: '', serial: current.serial } : current,
    );
  }, []);

  const openReminder = (id: string) =>
    setOpenRequest((current) => ({
      module: 'reminders',
      id,
      serial: current.serial + 1,
    }));

  return {
    createRequest,
    setCreateRequest,
    notificationRequest,
    setNotificationRequest,
    openRequest,
    tourRequest,
    resetForAccount,
    startGuide,
    handleCreate,
    handleOpen,
    openReminder,
  };
}

export type ShellRequests = ReturnType<typeof useShellRequests>;
