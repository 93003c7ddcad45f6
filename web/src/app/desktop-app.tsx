// The one root of the page: the desktop frame around the workspace.
import { LoaderCircle } from 'lucide-react';

export function DesktopApp() {
  return (
    <div className="talvor-shell desktop-frame flex h-screen items-center justify-center">
      <LoaderCircle aria-label="Loading" className="animate-spin text-[var(--muted)]" />
    </div>
  );
}
