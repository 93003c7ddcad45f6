// Builds the interface into dist/, which the desktop build embeds into the executable.
// TALVOR_WEB_HARNESS=1 builds the test page harness.html alone, into the same folder, after the
// interface (the end-to-end build does; releases never do), so index.html stays the release's.
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

// The workspace-extras sheet must come before the main sheet so the main sheet wins ties;
// Vite emits the entry's own sheet first, so the two links are put in order here.
function styleSheetOrder(): Plugin {
  return {
    name: 'talvor-style-sheet-order',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const link = /\s*<link rel="stylesheet"[^>]*href="\/assets\/workspace-extras-[^"]+"[^>]*>/;
        const extras = html.match(link);
        if (!extras) return html;
        const rest = html.replace(link, '');
        return rest.replace(/(\s*<link rel="stylesheet")/, `${extras[0]}$1`);
      },
    },
  };
}

const page = (name: string) => fileURLToPath(new URL(name, import.meta.url));
const harnessOnly = process.env.TALVOR_WEB_HARNESS === '1';

export default defineConfig({
  plugins: [react(), tailwindcss(), styleSheetOrder()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: !harnessOnly,
    target: 'es2022',
    // Every file is embedded; nothing is inlined as data: addresses so the policy stays simple.
    assetsInlineLimit: 0,
    sourcemap: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2048,
    rolldownOptions: {
      ...(harnessOnly ? { input: page('harness.html') } : {}),
      output: {
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
        codeSplitting: {
          groups: [
            {
              name: 'react-dom',
              test: /[\\/]node_modules[\\/](react-dom|scheduler)[\\/]/,
              priority: 20,
            },
            {
              name: 'i18n',
              test: /[\\/]node_modules[\\/]react[\\/]|[\\/]src[\\/]i18n[\\/]/,
              priority: 10,
            },
            {
              name: 'workspace-extras',
              test: /[\\/]src[\\/]app[\\/]workspace-extras/,
              priority: 10,
            },
          ],
        },
      },
    },
  },
});
