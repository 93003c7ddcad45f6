// The platform this build runs on, fixed when the interface is built. Texts that name the
// platform or send the user to its settings take the word and the settings hint from here.
// VITE_TALVOR_PLATFORM is the desktop build's TALVOR_PLATFORM: "linux" (default) or "windows".

export interface BuildPlatform {
  /** The platform's name as a text shows it ("Talvor for Linux"). */
  readonly name: string;
  /** Where the user allows Talvor's notifications, per interface language. */
  readonly notificationSettings: { readonly en: string; readonly vi: string };
  /** Where the desktop keeps Talvor's sign-in, and what the user does when it cannot be used. */
  readonly keyring: { readonly en: string; readonly vi: string };
  readonly keyringFix: { readonly en: string; readonly vi: string };
}

const PLATFORMS: Readonly<Record<'linux' | 'windows', BuildPlatform>> = {
  linux: {
    name: 'Linux',
    notificationSettings: {
      en: 'your desktop’s Settings > Notifications',
      vi: 'Cài đặt > Thông báo của màn hình nền',
    },
    keyring: {
      en: 'your desktop’s keyring (Secret Service)',
      vi: 'kho khóa của màn hình nền (Secret Service)',
    },
    keyringFix: {
      en: 'Unlock it when asked, or set one up (such as GNOME Keyring or KWallet)',
      vi: 'Hãy mở khóa khi được hỏi, hoặc thiết lập một kho khóa (như GNOME Keyring hoặc KWallet)',
    },
  },
  windows: {
    name: 'Windows',
    notificationSettings: {
      en: 'Windows Settings > System > Notifications',
      vi: 'Windows Settings > System > Notifications',
    },
    keyring: { en: 'Windows Credential Manager', vi: 'Windows Credential Manager' },
    keyringFix: {
      en: 'Check that Windows Credential Manager is available',
      vi: 'Hãy kiểm tra Windows Credential Manager có sẵn sàng không',
    },
  },
};

export function buildPlatform(value: unknown): BuildPlatform {
  return value === 'windows' ? PLATFORMS.windows : PLATFORMS.linux;
}

// The model also runs outside Vite (the end-to-end suite's other device), where there is no env.
export const PLATFORM: BuildPlatform = buildPlatform(
  (import.meta.env as ImportMetaEnv | undefined)?.VITE_TALVOR_PLATFORM,
);
