// Entry module of the page: loads the two style sheets in order and mounts the application root.
import './app/workspace-extras';
import '@fontsource-variable/inter';
import './styles/main.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { DesktopApp } from './app/desktop-app';
import { paintRootAsRemembered } from './app/theme-color';
import { setAssistantFetcher } from './assistant/request-client';
import { LanguageProvider } from './i18n/language';
import { moveFocusWithControlTab } from './kit/focus-order';
import { keepKeystrokeOrder } from './kit/keystroke-order';
import { renderEditsBeforeActions } from './kit/pending-edits';
import { desktopFetch } from './store';

const root = document.getElementById('root');
if (!root) throw new Error('Missing app root');
// Dark from the first paint when the workspace last shown was.
paintRootAsRemembered();
// Assistant requests must go through the desktop side from the very first screen.
setAssistantFetcher(desktopFetch);
// First, so that a save held back for late keys, or let through at once, reads every key taken.
renderEditsBeforeActions();
keepKeystrokeOrder();
moveFocusWithControlTab();
createRoot(root).render(
  <StrictMode>
    <LanguageProvider>
      <DesktopApp />
    </LanguageProvider>
  </StrictMode>,
);
