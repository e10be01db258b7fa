#!/usr/bin/python3
"""An aiosmtpd server on an ephemeral loopback port for one client session.

Prints "PORT <n>" (and "CA <file>" with --tls) when ready. For each message
it prints what Python's email module makes of it, one "KEY=value" line per
fact, then "END" when the client goes away and the server stops.

  --tls          offer STARTTLS with a certificate for "localhost" signed by
                 a CA made here (its file is printed; it is in no trust store)
  --user U:P     accept AUTH LOGIN, PLAIN and CRAM-MD5 for user U, password P
"""
import asyncio
import email
import email.utils
import hmac
import os
import ssl
import subprocess
import sys
import tempfile
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def say(line):
    print(line, flush=True)


def make_certificates(folder):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
        "-days", "2", "-subj", "/CN=Kelvox Test CA")
    run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
        "-subj", "/CN=localhost")
    with open(os.path.join(folder, "ext.cnf"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")
    return os.path.join(folder, "ca.pem"), os.path.join(folder, "server.pem"), os.path.join(folder, "server.key")


args = sys.argv[1:]
use_tls = "--tls" in args
user = password = None
if "--user" in args:
    user, password = args[args.index("--user") + 1].split(":", 1)
    user, password = user.encode(), password.encode()


class Handler:
    async def handle_DATA(self, server, session, envelope):
        say("MAILFROM=" + envelope.mail_from)
        say("RCPTTO=" + ",".join(envelope.rcpt_tos))
        say("TLS=" + ("1" if session.ssl is not None else "0"))
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw)
        for key in ("From", "To", "Subject"):
            say("HDR_%s=%s" % (key.upper(), msg.get(key, "<missing>")))
        date = email.utils.parsedate_to_datetime(msg["Date"])
        offset = date.utcoffset()
        if offset is None:
            say("DATE_OFFSET=none")
        else:
            minutes = int(offset.total_seconds() // 60)
            say("DATE_OFFSET=%s%02d%02d" % ("-" if minutes < 0 else "+", abs(minutes) // 60, abs(minutes) % 60))
            say("DATE_SKEW=%d" % abs(date.timestamp() - time.time()))
        for line in msg.get_payload().split("\r\n" if b"\r\n" in raw else "\n"):
            say("BODY=" + line)
        return "250 OK"

    async def auth_CRAM__MD5(self, server, args):
        challenge = b"<1896.697170952@kelvox.test>"
        answer = await server.challenge_auth(challenge)
        ok = False
        name = None
        if isinstance(answer, bytes) and b" " in answer:
            name, digest = answer.rsplit(b" ", 1)
            expected = hmac.new(password or b"", challenge, "md5").hexdigest().encode()
            ok = name == user and hmac.compare_digest(digest, expected)
        say("AUTHTRY=CRAM-MD5 %s" % ("ok" if ok else "refused"))
        return AuthResult(success=ok, handled=False, auth_data=name if ok else None)


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
    say("AUTHTRY=%s %s tls=%d" % (mechanism, "ok" if ok else "refused", 1 if session.ssl is not None else 0))
    return AuthResult(success=ok, handled=False)


async def main():
    loop = asyncio.get_running_loop()
    done = loop.create_future()
    tls_context = None
    ca = None
    if use_tls:
        folder = tempfile.mkdtemp(prefix="kelvox-smtp-")
        ca, cert, key = make_certificates(folder)
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(cert, key)

    class OneSession(SMTP):
        def connection_lost(self, exc):
            super().connection_lost(exc)
            if not done.done():
                done.set_result(True)

    kwargs = dict(hostname="kelvox.test", auth_require_tls=False, require_starttls=False)
    if tls_context is not None:
        kwargs["tls_context"] = tls_context
    if user is not None:
        kwargs["authenticator"] = authenticator
    server = await loop.create_server(lambda: OneSession(Handler(), **kwargs), "127.0.0.1", 0)
    say("PORT %d" % server.sockets[0].getsockname()[1])
    if ca:
        say("CA " + ca)
    try:
        await asyncio.wait_for(done, 60)
    finally:
        server.close()
        say("END")


asyncio.run(main())
