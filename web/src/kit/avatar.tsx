// The round profile picture of an account, with the name's first letter when there is no picture.
import { useState } from 'react';

export interface AvatarProps {
  name: string;
  url?: string | null;
}

export function Avatar({ name, url }: AvatarProps) {
  // Remembering which address failed lets a new address try again.
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const showImage = Boolean(url) && url !== failedUrl;
  return (
    <span className="profile-avatar">
      {showImage ? (
        <img
          src={url ?? undefined}
          alt=""
          width={36}
          height={36}
          crossOrigin="anonymous"
          referrerPolicy="no-referrer"
          onError={() => setFailedUrl(url ?? null)}
        />
      ) : (
        (name.trim().charAt(0) || '').toUpperCase()
      )}
    </span>
  );
}
