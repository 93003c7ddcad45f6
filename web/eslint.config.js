import js from '@eslint/js';
import globals from 'globals';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// The interface's layers import only downwards:
//   model <- store <- i18n <- kit <- content <- assistant <- screens <- app
// A folder may import the layers below it and never one above it; screens reach the root only
// through the workspace contract in store/workspace-contract.ts. Tests are exempt.
const LAYERS = ['model', 'store', 'i18n', 'kit', 'content', 'assistant', 'screens', 'app'];

function layerRule(layer) {
  const above = LAYERS.slice(LAYERS.indexOf(layer) + 1);
  return {
    files: [`src/${layer}/**/*.{ts,tsx}`],
    // Tests may assemble pieces of several layers.
    ignores: ['**/*.test.{ts,tsx}'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: above.map((folder) => ({
            group: ['../', '../../', '../../../'].flatMap((up) => [
              `${up}${folder}`,
              `${up}${folder}/**`,
            ]),
            message: `${layer}/ must not import ${folder}/: the layers run model <- store <- i18n <- kit <- content <- assistant <- screens <- app.`,
          })),
        },
      ],
    },
  };
}

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'coverage'] },
  {
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    files: ['**/*.{ts,tsx}'],
    languageOptions: { ecmaVersion: 2023, globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  ...LAYERS.slice(0, -1).map(layerRule),
  // The page scripts that the desktop side adds to every view beside the interface: classic
  // scripts, run as they are in the web engine.
  {
    extends: [js.configs.recommended],
    files: ['framework/**/*.js'],
    languageOptions: { ecmaVersion: 2023, sourceType: 'script', globals: globals.browser },
  },
);
