// The sign-in proxy as the page uses it: the test build signs in through the fake web service
// with auth_request, reads the account back with the token, and is refused a wrong password.
import assert from 'node:assert/strict';

import { skip } from '../lib/runner.mjs';
import { ADA, FakeService } from '../lib/service.mjs';

export default async function register(suite, context) {
  const port = process.env.TALVOR_E2E_SERVICE_PORT;

  suite.test('bridge: the page signs in through the web service with auth_request', async () => {
    if (!port) skip('the test build was not configured against the fake web service');
    const service = await FakeService.start(port);
    try {
      const session = await context.launch(context.app);
      const login = await session.invoke('auth_request', {
        path: '/api/auth/login',
        method: 'POST',
        token: null,
        body: { email: ADA.email, password: ADA.password },
      });
      assert.ok(login.ok, JSON.stringify(login));
      assert.equal(login.ok.status, 200);
      const token = login.ok.body.token;
      assert.equal(typeof token, 'string');

      const me = await session.invoke('auth_request', {
        path: '/api/auth/me',
        method: 'GET',
        token,
        body: null,
      });
      assert.equal(me.ok.status, 200);
      assert.equal(me.ok.body.user.email, ADA.email);

      const refused = await session.invoke('auth_request', {
        path: '/api/auth/login',
        method: 'POST',
        token: null,
        body: { email: ADA.email, password: 'wrong' },
      });
      assert.equal(refused.ok.status, 401);
    } finally {
      service.close();
    }
  });
}
