// The list dialogs of the tasks screen: naming a new or existing list, one list's daily
// notification, and the notifications of every list.
import { useState } from 'react';
import type { ListEntity } from '../../model';

export function useListNaming(lists: readonly ListEntity[]) {
  const [namingList, setNamingList] = useState<{ id: string | null } | null>(null);
  const [listReminderFor, setListReminderFor] = useState<{
    id: string | null;
    name: string;
  } | null>(null);
  const [notificationsOpen, setNotificationsOpen] = useState(false);
  const namedList = namingList?.id != null ? lists.find((list) => list.id === namingList.id) : null;
  return {
    namingList,
    setNamingList,
    namedList,
    listReminderFor,
    setListReminderFor,
    notificationsOpen,
    setNotificationsOpen,
  };
}
