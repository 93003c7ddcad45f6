// Entry module of the page: loads the two style sheets in order and mounts the application root.
import './app/workspace-extras';
import '@fontsource-variable/inter';
import './styles/main.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { DesktopApp } from './app/desktop-app';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <DesktopApp />
    </StrictMode>,
  );
}
