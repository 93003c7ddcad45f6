// Entry module of the page: loads the two style sheets in order and mounts the application root.
import './app/workspace-extras';
import '@fontsource-variable/inter';
import './styles/main.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { DesktopApp } from './app/desktop-app';
import { LanguageProvider } from './i18n/language';

const root = document.getElementById('root');
if (!root) throw new Error('Missing app root');
createRoot(root).render(
  <StrictMode>
    <LanguageProvider>
      <DesktopApp />
    </LanguageProvider>
  </StrictMode>,
);
