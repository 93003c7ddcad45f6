// Where activation addresses come from: the process's start addresses, toast activations and
// sign-in callbacks, all handed on as lists of addresses.

import { invoke, listen } from './bridge';

/** Turns a toast's activation argument into the address the interface routes. */
export function activationAddress(argument: string): string | null {
  if (argument === 'notifications') return 'talvor://notifications';
  if (argument.startsWith('notification:')) {
    return `talvor://notifications/${argument.slice('notification:'.length)}`;
  }
  return null;
}

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

async function takeActivations(): Promise<string[]> {
  const taken = textList(await invoke('notification_take_activation'));
  return taken.map(activationAddress).filter((address): address is string => address !== null);
}

export const activations = {
  /** The addresses the process was started with, then any pending toast activations. */
  async current(): Promise<string[]> {
    const started = textList(await invoke('plugin:deep-link|get_current'));
    return [...started, ...(await takeActivations())];
  },

  /** Hands every later activation to the callback; the answer stops all three sources. */
  async listen(callback: (addresses: string[]) => void): Promise<() => void> {
    const stops: (() => void)[] = [];
    const stopAll = () => {
      for (const stop of stops.splice(0)) stop();
    };
    try {
      stops.push(
        await listen('desktop-auth-callback', (payload) => {
          if (typeof payload === 'string') callback([payload]);
        }),
      );
      stops.push(
        await listen('native-notification-activation', () => {
          takeActivations().then(
            (addresses) => {
              if (addresses.length > 0) callback(addresses);
            },
            () => undefined,
          );
        }),
      );
      stops.push(await listen('deep-link://new-url', (payload) => callback(textList(payload))));
    } catch (error) {
      stopAll();
      throw error;
    }
    return stopAll;
  },
};
