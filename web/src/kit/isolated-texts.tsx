// User texts shown one after another, each kept to its own direction: a name that opens a
// right-to-left override cannot turn the separators and names after it around.
import { Fragment } from 'react';

export function IsolatedTexts({
  texts,
  separator,
}: {
  texts: readonly string[];
  separator: string;
}) {
  return texts.map((text, index) => (
    <Fragment key={index}>
      {index > 0 ? separator : null}
      <bdi>{text}</bdi>
    </Fragment>
  ));
}
