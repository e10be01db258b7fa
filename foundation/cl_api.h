#ifndef KELVOX_FOUNDATION_CL_API_H
#define KELVOX_FOUNDATION_CL_API_H
/*
 * The C interface that the binding foundation/Lib_CryptLib expects of the
 * encryption library libcl.so, which it loads at run time; our stand-in in
 * platform/cryptlib implements it. It offers client TLS and SSH sessions over a
 * socket that the caller has already connected, and AES contexts.
 *
 * Every function returns CRYPT_OK (0) or a negative error code. Objects
 * (sessions, contexts) are small positive integers; CRYPT_UNUSED stands for
 * "no object" and, as the handle of cryptSetAttribute(String), for the
 * library-wide options. docs/cryptlib.md describes the semantics.
 */

#ifdef __cplusplus
extern "C" {
#endif

/* Results */
#define CRYPT_OK                 0
#define CRYPT_ERROR_PARAM1      -1
#define CRYPT_ERROR_PARAM2      -2
#define CRYPT_ERROR_PARAM3      -3
#define CRYPT_ERROR_PARAM4      -4
#define CRYPT_ERROR_PARAM5      -5
#define CRYPT_ERROR_MEMORY     -10
#define CRYPT_ERROR_NOTINITED  -11 /* library not initialised, or a required
                                      attribute was not set */
#define CRYPT_ERROR_INITED     -12 /* already initialised / already set */
#define CRYPT_ERROR_RANDOM     -14 /* no random data */
#define CRYPT_ERROR_FAILED     -15
#define CRYPT_ERROR_INTERNAL   -16
#define CRYPT_ERROR_NOTAVAIL   -20 /* operation not offered */
#define CRYPT_ERROR_PERMISSION -21
#define CRYPT_ERROR_WRONGKEY   -22 /* authentication refused */
#define CRYPT_ERROR_INCOMPLETE -23
#define CRYPT_ERROR_COMPLETE   -24 /* the peer ended the session */
#define CRYPT_ERROR_TIMEOUT    -25
#define CRYPT_ERROR_INVALID    -26 /* peer's certificate or host key refused */
#define CRYPT_ERROR_OVERFLOW   -30
#define CRYPT_ERROR_BADDATA    -32 /* protocol or integrity failure */
#define CRYPT_ERROR_SIGNATURE  -33
#define CRYPT_ERROR_OPEN       -40
#define CRYPT_ERROR_READ       -41 /* network read failed or connection lost */
#define CRYPT_ERROR_WRITE      -42
#define CRYPT_ERROR_NOTFOUND   -43 /* attribute has no value */
#define CRYPT_ERROR_DUPLICATE  -44

/* Special values */
#define CRYPT_UNUSED          -101
#define CRYPT_RANDOM_SLOWPOLL -301

/* Session types */
#define CRYPT_SESSION_NONE       0
#define CRYPT_SESSION_SSH        1 /* SSH client, password log-in */
#define CRYPT_SESSION_SSH_SERVER 2 /* not offered */
#define CRYPT_SESSION_TLS        3 /* TLS client */

/* Algorithms and modes of contexts */
#define CRYPT_ALGO_NONE 0
#define CRYPT_ALGO_AES  8
#define CRYPT_MODE_NONE 0
#define CRYPT_MODE_ECB  1
#define CRYPT_MODE_CBC  2
#define CRYPT_MODE_CFB  3

/* Attributes of every object */
#define CRYPT_ATTRIBUTE_ERRORMESSAGE 12 /* text of the last error */

/* Options: library-wide on CRYPT_UNUSED, or per session */
#define CRYPT_OPTION_NET_READTIMEOUT  138 /* seconds cryptPopData waits */
#define CRYPT_OPTION_NET_WRITETIMEOUT 139 /* seconds a flush (and a set-up
                                             step) may take */
#define CRYPT_OPTION_TLS_CAFILE       190 /* PEM file of extra trusted CAs */
#define CRYPT_OPTION_TLS_CAPATH       191 /* hashed folder of extra CAs */
#define CRYPT_OPTION_SSH_KNOWNHOSTS   192 /* OpenSSH known_hosts file */

/* Context attributes */
#define CRYPT_CTXINFO_ALGO      1001
#define CRYPT_CTXINFO_MODE      1002
#define CRYPT_CTXINFO_KEYSIZE   1005
#define CRYPT_CTXINFO_BLOCKSIZE 1006
#define CRYPT_CTXINFO_IVSIZE    1007
#define CRYPT_CTXINFO_KEY       1012
#define CRYPT_CTXINFO_IV        1014

/* Session attributes */
#define CRYPT_SESSINFO_ACTIVE         6001 /* 1 = hand-shake, 0 = close */
#define CRYPT_SESSINFO_USERNAME       6003
#define CRYPT_SESSINFO_PASSWORD       6004
#define CRYPT_SESSINFO_SERVER_NAME    6008 /* host name the peer must prove */
#define CRYPT_SESSINFO_NETWORKSOCKET  6014 /* connected descriptor; not owned */
#define CRYPT_SESSINFO_VERSION        6015 /* TLS: lowest version, 3 = 1.2 */
#define CRYPT_SESSINFO_TLS_MINVERSION 6026 /* same floor, the other name */

int cryptInit(void);
int cryptEnd(void);
int cryptAddRandom(const void* data, int length);

int cryptCreateSession(int* session, int user, int type);
int cryptDestroySession(int session);

int cryptSetAttribute(int object, int attribute, int value);
int cryptSetAttributeString(int object, int attribute, const void* value,
                            int length);
int cryptGetAttribute(int object, int attribute, int* value);
int cryptGetAttributeString(int object, int attribute, void* value,
                            int* length);

int cryptCreateContext(int* context, int user, int algorithm);
int cryptDestroyContext(int context);
int cryptGenerateKey(int context);
int cryptEncrypt(int context, void* data, int length);
int cryptDecrypt(int context, void* data, int length);

/* Keysets and certificates are not offered: these answer
   CRYPT_ERROR_NOTAVAIL. */
int cryptKeysetOpen(int* keyset, int user, int type, const char* name,
                    int options);
int cryptKeysetClose(int keyset);
int cryptAddPrivateKey(int keyset, int certificate, const char* password);
int cryptGetPrivateKey(int keyset, int* context, int keyIdType,
                       const void* keyId, const char* password);
int cryptAddPublicKey(int keyset, int certificate);
int cryptGetPublicKey(int keyset, int* context, int keyIdType,
                      const void* keyId);
int cryptCreateCert(int* certificate, int user, int type);
int cryptDestroyCert(int certificate);
int cryptSignCert(int certificate, int signContext);

int cryptPushData(int session, const void* data, int length, int* copied);
int cryptFlushData(int session);
int cryptPopData(int session, void* data, int length, int* copied);

#ifdef __cplusplus
}
#endif

#endif
