// The question the tasks screen asks before a destructive or sweeping change, and the change it
// runs once the user confirms.
import { useState } from 'react';

export interface Confirmation {
  title: string;
  message: string;
  confirmLabel: string;
  variant: 'danger' | 'primary';
  action: () => Promise<unknown>;
}

export function useTaskConfirmations() {
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  return { confirmation, setConfirmation };
}
