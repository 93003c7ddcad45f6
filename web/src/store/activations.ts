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

/**
 * Where addresses come from: the deep-link plug-in (which answers its last address again to every
 * page that asks), a sign-in callback, or a toast activation (taken once).
 */
export type ActivationSource = 'deep-link' | 'callback' | 'toast';

async function sources(): Promise<{ started: string[]; taken: string[] }> {
  const started = textList(await invoke('plugin:deep-link|get_current'));
  return { started, taken: await takeActivations() };
}

export const activations = {
  /** The addresses the process was started with, then any pending toast activations. */
  async current(): Promise<string[]> {
    const { started, taken } = await sources();
    return [...started, ...taken];
  },

  /** The same addresses apart: the deep-link plug-in's, and the toast activations taken now. */
  sources,

  /** Hands every later activation to the callback; the answer stops all three sources. */
  async listen(
    callback: (addresses: string[], source: ActivationSource) => void,
  ): Promise<() => void> {
    const stops: (() => void)[] = [];
    const stopAll = () => {
      for (const stop of stops.splice(0)) stop();
    };
    try {
      stops.push(
        await listen('desktop-auth-callback', (payload) => {
          if (typeof payload === 'string') callback([payload], 'callback');
        }),
      );
      stops.push(
        await listen('native-notification-activation', () => {
          takeActivations().then(
            (addresses) => {
              if (addresses.length > 0) callback(addresses, 'toast');
            },
            () => undefined,
          );
        }),
      );
      stops.push(
        await listen('deep-link://new-url', (payload) => callback(textList(payload), 'deep-link')),
      );
    } catch (error) {
      stopAll();
      throw error;
    }
    return stopAll;
  },
};
